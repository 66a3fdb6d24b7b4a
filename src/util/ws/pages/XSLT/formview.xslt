<?xml version="1.0"?>
<!-- The page of a form (one record of settings): an input for each field the operator may
     change, the read-only ones as text, and its update. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="rowform.xsl"/>
  <xsl:include href="values.xsl"/>
  <xsl:output method="html" encoding="UTF-8"/>
  <xsl:variable name="t" select="/Database/Entries/*[1]"/>
  <xsl:variable name="title"><xsl:call-template name="title"><xsl:with-param name="module" select="$t"/></xsl:call-template></xsl:variable>
  <xsl:template match="/">
    <html><head><title><xsl:value-of select="$title"/></title>
      <link rel="stylesheet" href="/ems/Styles/ems.css"/></head>
    <body>
      <h2 id="title"><xsl:value-of select="$title"/></h2>
      <form method="post" action="/ems/postAction">
        <input type="hidden" name="xmlname" value="{$t/@name}"/>
        <input type="hidden" name="xmltype" value="form"/>
        <input type="hidden" name="refresh" value="{concat('&lt;html&gt;&lt;head&gt;&lt;meta http-equiv=&quot;Refresh&quot; content=&quot;0; URL=/ems/cgi?xml_mod=', $t/@name, '&amp;xmlt_ype=formview&quot;&gt;&lt;/head&gt;&lt;/html&gt;')}"/>
        <table>
          <xsl:for-each select="$t/Header/Field[not(@edittype='hidden')]">
            <xsl:variable name="n" select="@name"/>
            <tr><td><xsl:call-template name="heading"><xsl:with-param name="field" select="."/></xsl:call-template></td><td>
              <xsl:choose>
                <xsl:when test="@edittype='readonly'">
                  <span class="readonly" id="ro-{$n}"><xsl:call-template name="value"><xsl:with-param name="value" select="string($t/Body/Field[@name=$n])"/><xsl:with-param name="field" select="."/></xsl:call-template></span>
                </xsl:when>
                <xsl:otherwise>
                  <xsl:call-template name="field-input">
                    <xsl:with-param name="name" select="$n"/>
                    <xsl:with-param name="value" select="$t/Body/Field[@name=$n]"/>
                  </xsl:call-template>
                </xsl:otherwise>
              </xsl:choose>
            </td></tr>
          </xsl:for-each>
        </table>
        <input type="submit" id="update" name="_submit_update" value="Update"/>
      </form>
    </body></html>
  </xsl:template>
</xsl:stylesheet>
