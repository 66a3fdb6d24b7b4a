<?xml version="1.0"?>
<!-- The edit page of one row: an input for each field the operator may change, the
     read-only ones as text; the page of a row of a class that takes no changes shows
     every field as text, under the table's title. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="rowform.xsl"/>
  <xsl:include href="values.xsl"/>
  <xsl:output method="html" encoding="UTF-8"/>
  <xsl:param name="start" select="''"/>
  <xsl:variable name="t" select="/Database/Entries/*[1]"/>
  <!-- Rows of a class that takes no changes (statistics, alarms) are shown without Update. -->
  <xsl:variable name="changes" select="not($t/Header/@actions) or contains(concat(' ', $t/Header/@actions, ' '), ' add ')"/>
  <xsl:variable name="title"><xsl:call-template name="title"><xsl:with-param name="module" select="$t"/></xsl:call-template></xsl:variable>
  <xsl:variable name="e" select="$t/Body/Entry[1]"/>
  <xsl:template match="/">
    <xsl:variable name="heading"><xsl:if test="$changes">Edit </xsl:if><xsl:value-of select="$title"/></xsl:variable>
    <html><head><title><xsl:value-of select="$heading"/></title>
      <link rel="stylesheet" href="/ems/Styles/ems.css"/></head>
    <body>
      <h2 id="title"><xsl:value-of select="$heading"/></h2>
      <form method="post" action="/ems/postAction">
        <input type="hidden" name="xmlname" value="{$t/@name}"/>
        <input type="hidden" name="xmltype" value="table"/>
        <xsl:call-template name="back"><xsl:with-param name="module" select="$t/@name"/><xsl:with-param name="start" select="$start"/></xsl:call-template>
        <table>
          <xsl:for-each select="$t/Header/Field[not(@edittype='hidden')]">
            <xsl:variable name="n" select="@name"/>
            <tr><td><xsl:call-template name="heading"><xsl:with-param name="field" select="."/></xsl:call-template></td><td>
              <xsl:choose>
                <!-- What the agent or the AP owns is shown, not sent back. -->
                <xsl:when test="not($changes) or (@edittype='readonly' and not(@keyfield='true'))">
                  <span class="readonly" id="ro-{$n}"><xsl:call-template name="value"><xsl:with-param name="value" select="string($e/Field[@name=$n])"/><xsl:with-param name="field" select="."/></xsl:call-template></span>
                </xsl:when>
                <xsl:otherwise>
                  <xsl:call-template name="field-input">
                    <xsl:with-param name="name" select="$n"/>
                    <xsl:with-param name="value" select="$e/Field[@name=$n]"/>
                    <xsl:with-param name="keylocked" select="@keyfield='true'"/>
                  </xsl:call-template>
                </xsl:otherwise>
              </xsl:choose>
            </td></tr>
          </xsl:for-each>
        </table>
        <xsl:if test="$changes"><input type="submit" id="update" name="_submit_update" value="Update"/></xsl:if>
      </form>
    </body></html>
  </xsl:template>
</xsl:stylesheet>
