<?xml version="1.0"?>
<!-- The input of one field of a row form, by the field's kind: a list of choices for
     reference fields (with "none" for those that may name nothing) and enumerations, a
     tick box per named bit for bit sets (their ticked bits sent as the field's bit
     string), the value read-only for key fields of an edit, else a text box. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:template name="field-input">
    <xsl:param name="name"/>
    <xsl:param name="value"/>
    <xsl:param name="keylocked" select="false()"/>
    <xsl:variable name="list" select="/Database/List[@name=$name]"/>
    <xsl:variable name="field" select="/Database/Entries/*[1]/Header/Field[@name=$name]"/>
    <xsl:variable name="choices" select="$field/Choice"/>
    <xsl:variable name="bits" select="$field/Bit"/>
    <xsl:choose>
      <xsl:when test="$keylocked">
        <input type="text" name="{$name}" value="{$value}" readonly="readonly"/>
      </xsl:when>
      <xsl:when test="$list">
        <select name="{$name}">
          <xsl:if test="$field/@optional = 'true'">
            <option value=""><xsl:if test="string($value) = ''"><xsl:attribute name="selected">selected</xsl:attribute></xsl:if>(none)</option>
          </xsl:if>
          <xsl:for-each select="$list/Option">
            <option value="{.}"><xsl:if test=". = $value"><xsl:attribute name="selected">selected</xsl:attribute></xsl:if><xsl:value-of select="."/></option>
          </xsl:for-each>
        </select>
      </xsl:when>
      <!-- An enumeration: its texts; a value outside them (a number the texts do not
           name) stays as it is unless the operator chooses another. -->
      <xsl:when test="$choices">
        <select name="{$name}">
          <xsl:if test="string($value) != '' and not($choices[. = $value])">
            <option value="{$value}" selected="selected"><xsl:value-of select="$value"/></option>
          </xsl:if>
          <xsl:if test="string($value) = ''">
            <option value="" selected="selected"></option>
          </xsl:if>
          <xsl:for-each select="$choices">
            <option value="{.}"><xsl:if test=". = $value"><xsl:attribute name="selected">selected</xsl:attribute></xsl:if><xsl:value-of select="."/></option>
          </xsl:for-each>
        </select>
      </xsl:when>
      <!-- A bit set: the value's bits ticked (a number, or nothing on an add page). -->
      <xsl:when test="$bits">
        <xsl:variable name="n" select="number(concat('0', translate($value, translate($value, '0123456789', ''), '')))"/>
        <span class="bits" id="bits-{$name}">
          <input type="hidden" name="{$name}" value="aggregate _member_BIT_{$name}"/>
          <xsl:for-each select="$bits">
            <label><input type="checkbox" name="_member_BIT_{$name}" value="{@value}"><xsl:if test="floor($n div number(@value)) mod 2 = 1"><xsl:attribute name="checked">checked</xsl:attribute></xsl:if></input><xsl:value-of select="."/></label><xsl:text> </xsl:text>
          </xsl:for-each>
        </span>
      </xsl:when>
      <xsl:otherwise>
        <input type="text" name="{$name}" value="{$value}"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>
  <!-- After the change, the table's page again: the window of rows the edit was opened
       from (start, its first row), else the first. -->
  <xsl:template name="back">
    <xsl:param name="module"/>
    <xsl:param name="start" select="''"/>
    <xsl:variable name="window">
      <xsl:if test="string(number($start)) != 'NaN' and number($start) &gt; 1">&amp;tabstart=<xsl:value-of select="$module"/>&amp;start=<xsl:value-of select="number($start)"/></xsl:if>
    </xsl:variable>
    <input type="hidden" name="refresh" value="{concat('&lt;html&gt;&lt;head&gt;&lt;meta http-equiv=&quot;Refresh&quot; content=&quot;0; URL=/ems/cgi?xml_mod=', $module, '&amp;xmlt_ype=tablero', $window, '&quot;&gt;&lt;/head&gt;&lt;/html&gt;')}"/>
  </xsl:template>
</xsl:stylesheet>
